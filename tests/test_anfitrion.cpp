// The module as the host meets it: a C program loads libnominas.so and calls the entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/BaseDePruebas.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Ejecucion {
    // Stays -1 when popen fails, which WIFEXITED does not take for a normal exit.
    int estado = -1;  // as waitpid gives it
    std::string salida;
};

// Inside single quotes the shell has no escape, so each quote closes the text, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Comillas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Runs the C host on a database; its output and error output together.
Ejecucion Anfitrion(const std::string& base) {
    const std::string orden = Comillas(NOMINAS_ANFITRION) + " " + Comillas(NOMINAS_BIBLIOTECA) +
                              " " + Comillas(base) + " 2>&1";
    Ejecucion e;
    FILE* p = ::popen(orden.c_str(), "r");
    if (!p) return e;
    std::array<char, 4096> buf;
    // Reads to the end of the output before pclose, which then waits for the process and gives its
    // status.
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
        e.salida.append(buf.data(), n);
    e.estado = ::pclose(p);
    return e;
}

TEST(Anfitrion, ACompanyRowThatCannotBeReadLeavesTheHostRunning) {
    for (const char* columna : {"LOGOTIPO_EMP", "NOMINA_RUTAFICHERO_EMP"}) {
        // A new database for each column, so that only one is missing at a time.
        BaseDePruebas base("anfitrion");
        base.Ejecutar({std::string("ALTER TABLE EMPRESAS DROP ") + columna});
        const Ejecucion e = Anfitrion(base.Ruta());
        ASSERT_TRUE(WIFEXITED(e.estado)) << columna << "\n" << e.salida;
        EXPECT_EQ(WEXITSTATUS(e.estado), 0) << columna << "\n" << e.salida;
        // The host's two lines stay together because its output to a pipe is buffered until its
        // fflush, so error output cannot fall between them.
        EXPECT_THAT(e.salida, HasSubstr("resultado 1\nel anfitrión sigue en marcha\n")) << columna;
        EXPECT_THAT(e.salida, HasSubstr("Aviso: Error al leer la ficha de la empresa - "))
            << columna;
        EXPECT_THAT(e.salida, HasSubstr(columna));
        EXPECT_THAT(e.salida, Not(HasSubstr("terminate called"))) << columna;
    }
}

TEST(Anfitrion, ADatabaseThatCannotBeOpenedReturnsOneQuietly) {
    BaseDePruebas base("anfitrion-sin-base");
    const Ejecucion e = Anfitrion(base.Carpeta() + "/no-existe.fdb");
    ASSERT_TRUE(WIFEXITED(e.estado)) << e.salida;
    EXPECT_EQ(WEXITSTATUS(e.estado), 0) << e.salida;
    // Compares the whole text, error output included, so even one warning would fail the test.
    EXPECT_EQ(e.salida, "resultado 1\nel anfitrión sigue en marcha\n");
}

}  // namespace

#pragma once

// What an office does to a company through the server, shared by the tests and the benchmarks
// (header only: the benchmarks do not link the test support library).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace oficina {

// An entry-number procedure that counts in the company row, as hosts do: mode 1 in
// NUMAPUNTE1_EMP, mode 0 in NUMAPUNTE0_EMP, the same row and so the same lock. `orden` is
// "CREATE" or "ALTER"; the text goes between SET TERM ^ and its terminator.
inline std::string ContadorEnFila(const std::string& orden) {
    return orden + R"( PROCEDURE PROBTENERNUMEROASIENTO (PARMODO SMALLINT, PARACTUALIZARSN SMALLINT)
RETURNS (NUMEROASIENTO INTEGER)
AS
BEGIN
  IF (PARMODO = 1) THEN
  BEGIN
    IF (PARACTUALIZARSN = 1) THEN
      UPDATE EMPRESAS SET NUMAPUNTE1_EMP = COALESCE(NUMAPUNTE1_EMP, 0) + 1;
    SELECT COALESCE(NUMAPUNTE1_EMP, 0) FROM EMPRESAS INTO :NUMEROASIENTO;
  END
  ELSE
  BEGIN
    IF (PARACTUALIZARSN = 1) THEN
      UPDATE EMPRESAS SET NUMAPUNTE0_EMP = COALESCE(NUMAPUNTE0_EMP, 0) + 1;
    SELECT COALESCE(NUMAPUNTE0_EMP, 0) FROM EMPRESAS INTO :NUMEROASIENTO;
  END
END)";
}

// `programa` with `args` as `usuario`, a process of its own writing its output to `salida`. The
// environment is made before the fork: the calling process may have other threads running.
inline pid_t Ejecutar(const std::string& programa, const std::string& usuario,
                      const std::string& clave, std::vector<std::string> args,
                      const std::string& salida) {
    std::vector<std::string> entorno = {"ISC_USER=" + usuario, "ISC_PASSWORD=" + clave};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ISC_", 4) != 0) entorno.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : entorno) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), programa);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execve(programa.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// `programa importar --confirmar` of `fichero` into the journal NOM for March 2026.
inline pid_t Contabilizar(const std::string& programa, const std::string& usuario,
                          const std::string& clave, const std::string& base,
                          const std::string& fichero, const std::string& salida) {
    return Ejecutar(programa, usuario, clave,
                    {"importar", "--base", base, "--fichero", fichero, "--diario", "NOM", "--mes",
                     "MARZO", "--fecha", "2026-03-31", "--confirmar"},
                    salida);
}

}  // namespace oficina

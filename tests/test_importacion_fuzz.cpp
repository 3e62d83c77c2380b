// Record parsing and amount conversion under arbitrary bytes. Built with -DNOMINAS_FUZZ it is a
// libFuzzer target; otherwise its seed corpus is replayed as an ordinary test.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/RegistroNomina.h"

#ifndef NOMINAS_FUZZ
#include <gtest/gtest.h>
#define COMPROBAR(c) EXPECT_TRUE(c) << #c
#else
#define COMPROBAR(c) \
    if (!(c)) std::abort()
#endif

namespace {

// The amount rule written another way: blanks, an optional sign, then one or more digits only.
bool Referencia(std::string_view campo, int64_t& valor) {
    std::string_view s = campo;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negativo = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    valor = std::stoll(std::string(s));
    if (negativo) valor = -valor;
    return true;
}

void Comprobar(std::string_view datos) {
    std::string r(datos.substr(0, registro::kLongitud));
    r.resize(registro::kLongitud, ' ');
    for (size_t pos :
         {registro::kExento, registro::kBruto, registro::kSSocialEmpleado, registro::kRetencion,
          registro::kLiquido, registro::kBaseRetencion, registro::kSSocialEmpresa}) {
        std::string_view campo = std::string_view(r).substr(pos, registro::kLongImporte);
        int64_t esperado = 0;
        const bool valido = Referencia(campo, esperado);
        std::optional<int32_t> v = registro::LeerImporte(campo);
        COMPROBAR(v.has_value() == valido);
        if (v) {
            COMPROBAR(*v == esperado);
            COMPROBAR(*v >= -999999 && *v <= 9999999);
        }
    }
    int32_t bruto = -1, exento = -1;
    const bool paso =
        registro::ConvertirPaso(r, {{registro::kBruto, &bruto}, {registro::kExento, &exento}});
    const auto b =
        registro::LeerImporte(std::string_view(r).substr(registro::kBruto, registro::kLongImporte));
    const auto e = registro::LeerImporte(
        std::string_view(r).substr(registro::kExento, registro::kLongImporte));
    COMPROBAR(paso == (b && e));
    COMPROBAR(bruto == (b ? *b : 0));
    COMPROBAR(exento == (b && e ? *e : 0));
    // A piece shorter than a record is either blank filler or an incomplete record.
    const std::string_view cola = datos.substr(0, datos.size() % registro::kLongitud);
    COMPROBAR(registro::RestoVacio(cola) == (cola.find_first_not_of(std::string_view(
                                                 " \r\n\0\x1a", 5)) == std::string_view::npos));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Comprobar(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef NOMINAS_FUZZ
namespace {

std::string Con(size_t pos, const std::string& campo, std::string base = std::string(1024, ' ')) {
    base.replace(pos, campo.size(), campo);
    return base;
}

TEST(FuzzRegistroNomina, SeedCorpus) {
    const std::string semillas[] = {
        "",
        std::string(1024, ' '),
        std::string(1024, '0'),
        std::string(1024, '9'),
        std::string(1024, '-'),
        std::string(1024, '\0'),
        std::string(100, '\x1a') + "\r\n",
        Con(registro::kBruto, "0100000"),
        Con(registro::kBruto, "  12345"),
        Con(registro::kBruto, "-001234"),
        Con(registro::kBruto, "12345  "),
        Con(registro::kBruto, "00A2345"),
        Con(registro::kBruto, "+999999", Con(registro::kExento, "-999999")),
        Con(registro::kBruto, "- 12345"),
        Con(registro::kExento, "0010000", Con(registro::kBruto, "01000 0")),
        std::string(2048 + 5, '7'),
    };
    for (const std::string& s : semillas)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace
#endif

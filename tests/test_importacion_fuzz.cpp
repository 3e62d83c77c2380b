// Record parsing and amount conversion under arbitrary bytes. Built with -DNOMINAS_FUZZ it is a
// libFuzzer target; otherwise the same checks run as an ordinary test, over a corpus of cases
// found before and over random files drawn from a fixed seed (NOMINAS_FUZZ_SEMILLA and
// NOMINAS_FUZZ_VECES draw others).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "import/Constructor.h"
#include "import/RegistroNomina.h"

#ifndef NOMINAS_FUZZ
#include <gtest/gtest.h>

#include <random>
// A failed EXPECT_TRUE lets the remaining checks of the same input run; the libFuzzer build aborts
// at once, which is how the fuzzer notices a failing input.
#define COMPROBAR(c) EXPECT_TRUE(c) << #c
#else
#define COMPROBAR(c) \
    if (!(c)) std::abort()
#endif

namespace {

// The amount rule written another way: blanks, an optional sign, then one or more digits only.
bool Referencia(std::string_view campo, int64_t& valor) {
    // Only blanks in front are dropped: "  12345" gives 12345, while "12345  " and "- 12345" are
    // refused because a blank remains among the digits.
    std::string_view s = campo;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negativo = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    // This test must come before stoll, which would throw on an empty text and stop quietly at the
    // first non-digit. On refusal valor keeps what the caller gave it.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    valor = std::stoll(std::string(s));
    if (negativo) valor = -valor;
    return true;
}

// The amount checks look at the first record only, the layout checks at the whole input. A short
// input is filled up with blanks, so even an empty one reaches the amount checks, with blank
// fields that must be refused.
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
            // These limits are those of a field seven characters wide: the sign takes one place,
            // which leaves six digits for a negative amount.
            COMPROBAR(*v >= -999999 && *v <= 9999999);
        }
    }
    // Starting from -1 tells a variable that ConvertirPaso set to 0 from one it left alone.
    int32_t bruto = -1, exento = -1;
    const TNomina nomina = registro::Nomina(r, 1);
    const bool paso = ConvertirPaso({{nomina.bruto, &bruto}, {nomina.exento, &exento}});
    const auto b =
        registro::LeerImporte(std::string_view(r).substr(registro::kBruto, registro::kLongImporte));
    const auto e = registro::LeerImporte(
        std::string_view(r).substr(registro::kExento, registro::kLongImporte));
    COMPROBAR(paso == (b && e));
    COMPROBAR(bruto == (b ? *b : 0));
    // A bad field also zeroes those after it, not those before: bruto "0100000" with a blank
    // exento gives 100000 and 0, while a bad bruto gives 0 and 0 even if exento is valid.
    COMPROBAR(exento == (b && e ? *e : 0));
    // A piece shorter than a record is either blank filler or an incomplete record.
    const std::string_view cola = datos.substr(0, datos.size() % registro::kLongitud);
    // The explicit length 5 keeps the NUL and the 0x1A in the set; without it the view would end
    // at the NUL. An empty piece counts as blank.
    COMPROBAR(registro::RestoVacio(cola) == (cola.find_first_not_of(std::string_view(
                                                 " \r\n\0\x1a", 5)) == std::string_view::npos));
    // A layout found keeps every record inside the file and leaves only a blank piece shorter
    // than one step after the last; records back to back without line breaks are always found.
    registro::FalloDisposicion fallo;
    const std::optional<registro::Disposicion> d = registro::DetectarDisposicion(
        datos.size(),
        [&](uint64_t pos, char* destino, size_t n) {
            // Without this test the unsigned subtraction below would wrap and memcpy would read
            // outside the input.
            if (pos >= datos.size()) return size_t{0};
            const size_t k = std::min<size_t>(n, datos.size() - pos);
            std::memcpy(destino, datos.data() + pos, k);
            return k;
        },
        fallo);
    if (d) {
        COMPROBAR(d->paso >= registro::kLongitud && d->paso <= registro::kLongitud + 2);
        // The last record needs no line break: two records of 1024 bytes with a step of 1025 end
        // at 1025 + 1024 = 2049. With no records, registros - 1 would wrap, hence the separate
        // zero.
        const uint64_t fin = d->registros ? (d->registros - 1) * d->paso + registro::kLongitud : 0;
        COMPROBAR(fin <= datos.size());
        COMPROBAR(datos.size() - fin < std::max<uint64_t>(d->paso, registro::kLongitud));
        const std::string_view final = datos.substr(fin);
        COMPROBAR(registro::RestoVacio(final));
        // Blanks and line breaks are accepted only in a tail of up to 16 bytes: 17 blanks break
        // this rule, 300 bytes of 0x1A keep it.
        COMPROBAR(final.size() <= 16 ||
                  final.find_first_not_of(std::string_view("\0\x1a", 2)) == std::string_view::npos);
        COMPROBAR(fallo.motivo.empty());
    } else {
        COMPROBAR(!fallo.motivo.empty());
    }
    const bool sinSaltos = datos.find('\n') == std::string_view::npos;
    const bool marca = datos.substr(0, 2) == "\xFF\xFE" || datos.substr(0, 2) == "\xFE\xFF" ||
                       datos.substr(0, 3) == "\xEF\xBB\xBF";
    // Empty input meets this condition too, so it must yield a layout with zero records, not a
    // failure.
    if (sinSaltos && !marca && datos.size() % registro::kLongitud == 0) {
        COMPROBAR(d && d->paso == registro::kLongitud &&
                  d->registros == datos.size() / registro::kLongitud);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Comprobar(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef NOMINAS_FUZZ
namespace {

// The record keeps its length because campo overwrites as many characters as it has. Passing
// another Con as base sets two fields in one record.
std::string Con(size_t pos, const std::string& campo, std::string base = std::string(1024, ' ')) {
    base.replace(pos, campo.size(), campo);
    return base;
}

TEST(FuzzRegistroNomina, RegressionCorpus) {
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
        std::string(1024, '1') + "\r\n" + std::string(1024, '2') + "\r\n",
        std::string(1024, '1') + "\n" + std::string(1024, '2'),
        std::string(1024, '1') + "\r\n" + std::string(1024, '2') + "\n" + std::string(1024, '3'),
        "\xEF\xBB\xBF" + std::string(2048, ' '),
        std::string(3 * 1024, ' ') + "\r\n\x1a",
        std::string(2 * 1024, ' ') + std::string(17, ' '),
        std::string(2 * 1024, ' ') + std::string(300, '\x1a'),
    };
    for (const std::string& s : semillas)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Random files shaped like payroll files, so that most reach the amount and layout rules: records
// of blanks with amount fields drawn from what a field may hold (and does not), line breaks,
// fillers, byte-order marks, a torn last record, now and then a stray byte anywhere.
std::string Aleatorio(std::mt19937_64& azar) {
    // Both ends are included. All draws come from one generator in turn, so adding or reordering a
    // call changes the files a seed stands for.
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); };
    // Repeated blanks make the blank the likeliest character. The NUL is appended apart because
    // construction from the literal would stop at it.
    static const std::string kAlfabeto =
        std::string("          0123456789+-+-AZ.,\x1a\r\n\xFF\xEF") + std::string(1, '\0');
    const int ultima = static_cast<int>(kAlfabeto.size()) - 1;
    std::string s;
    switch (entre(0, 5)) {
        case 0:
            s = "\xEF\xBB\xBF";
            break;
        case 1:
            s = "\xFF\xFE";
            break;
        default:
            break;
    }
    const int registros = entre(0, 4);
    // The empty break is listed twice so that about half the files have records back to back.
    const std::string saltos[] = {"", "", "\n", "\r\n"};
    const std::string& salto = saltos[entre(0, 3)];
    for (int r = 0; r < registros; ++r) {
        std::string registro(registro::kLongitud, ' ');
        for (size_t pos :
             {registro::kExento, registro::kBruto, registro::kSSocialEmpleado, registro::kRetencion,
              registro::kLiquido, registro::kBaseRetencion, registro::kSSocialEmpresa})
            for (size_t i = 0; i < registro::kLongImporte; ++i)
                registro[pos + i] = entre(0, 2) ? static_cast<char>('0' + entre(0, 9))
                                                : kAlfabeto[entre(0, ultima)];
        // About one record in sixteen draws its break afresh, which can mix breaks within a file.
        s += registro + (entre(0, 15) ? salto : saltos[entre(0, 3)]);
    }
    if (entre(0, 2) == 0) s.resize(entre(0, static_cast<int>(s.size())));
    // Up to 40 copies of one character fall on either side of the 16-byte limit for a tail.
    if (entre(0, 2) == 0) s += std::string(entre(0, 40), kAlfabeto[entre(0, ultima)]);
    for (int i = entre(0, 3); i > 0 && !s.empty(); --i)
        s[entre(0, static_cast<int>(s.size()) - 1)] = static_cast<char>(entre(0, 255));
    return s;
}

TEST(FuzzRegistroNomina, RandomFilesKeepTheRules) {
    const char* semilla = std::getenv("NOMINAS_FUZZ_SEMILLA");
    const char* veces = std::getenv("NOMINAS_FUZZ_VECES");
    const uint64_t s = semilla ? std::strtoull(semilla, nullptr, 10) : 20261214;
    const int n = veces ? std::atoi(veces) : 100000;
    std::mt19937_64 azar(s);
    // To repeat failing file i, use the same seed and at least i + 1 files, since the earlier ones
    // advance the generator.
    for (int i = 0; i < n && !HasFailure(); ++i) {
        const std::string datos = Aleatorio(azar);
        SCOPED_TRACE("seed " + std::to_string(s) + ", file " + std::to_string(i));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(datos.data()), datos.size());
    }
}

}  // namespace
#endif

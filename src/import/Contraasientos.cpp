/*
 * Writes the two marks of a reversal, a prefix in the concept and a row id in the document, and
 * has Anulado read the id back when both are there.
 */
#include "import/Contraasientos.h"

#include "platform/text/Ansi.h"

namespace contraasiento {

const char* const kPrefijo = "ANULACI\xD3N ";

std::string Concepto(const std::string& concepto) {
    return (kPrefijo + concepto).substr(0, 50);
}

std::string Documento(int32_t idDiario) {
    return "AN" + std::to_string(idDiario);
}

std::optional<int32_t> Anulado(const std::string& documento, const std::string& concepto) {
    if (concepto.rfind(kPrefijo, 0) != 0) return std::nullopt;
    const std::string d = platform::text::Trim(documento);
    // "AN" and one to ten digits: n stays below 10,000,000,000, so int64_t holds it until the
    // range test.
    if (d.size() < 3 || d.size() > 12 || d.compare(0, 2, "AN") != 0) return std::nullopt;
    int64_t n = 0;
    for (size_t i = 2; i < d.size(); ++i) {
        if (d[i] < '0' || d[i] > '9') return std::nullopt;
        n = n * 10 + (d[i] - '0');
    }
    if (n <= 0 || n > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(n);
}

}  // namespace contraasiento

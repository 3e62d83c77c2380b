#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/LibroIrpf.h"
#include "import/Ajustes.h"
#include "import/Asientos.h"
#include "import/Conjuntos.h"
#include "import/Numeracion.h"
#include "platform/db/Database.h"

class TDatos;
class TProgresoImportacion;

// Posts preview entries into the journal and the withholding book, each entry whole or not at
// all. Entries are written under a savepoint, so that a line that fails undoes its entry alone;
// a commit covers several whole entries (after DuracionLote of work, before a notice waits on
// the user, and at the end of each set, and so before a stop takes effect). The first batches
// are small (1, 2, 4... entries), so that a lost connection or a killed process loses little of
// a run that has just begun.
//
// Entry numbers are drawn inside the batch, under the entry's savepoint, and committed with it:
// a host procedure that counts in a row keeps other users' draws waiting until the batch
// commits, about DuracionLote. An entry that would hold it longer, at the pace this run's batches
// measured (a payment set's single entry), draws its number on a transaction of its own that
// commits at once, after the open batch commits. Each commit is followed by a short pause, so
// that a user waiting to draw gets the row before the next batch takes it. A batch undone and
// written again draws its numbers again. Should the procedure fail inside the batch for a reason
// other than a lock, numbers are drawn on a transaction of their own for the rest of the run. The
// batch's book rows, which lock the company row, are written together just before its commit.
// Batches end with a full commit: one retained would keep the server from collecting old row
// versions while the run lasts.
class TContabilizador {
  public:
    TContabilizador(TDatos& datos, TProgresoImportacion& progreso, int32_t idTipoDiario,
                    const TAjustesNomina& ajustes, std::chrono::milliseconds duracionLote);
    ~TContabilizador();
    TContabilizador(const TContabilizador&) = delete;
    TContabilizador& operator=(const TContabilizador&) = delete;

    // Posts the entries of a set that are neither posted nor in the journal, counting every
    // line in resultado. A stop (the progress stopped) takes effect between entries.
    void Contabilizar(Conjunto c, TAsientosConjunto& asientos, ResultadoConjunto& resultado);
    // The book row a line writes, if any. Unset, a wage line of mode 0 writes one made from the
    // line and the ledger.
    std::function<std::optional<TLineaLibro>(const TApunte& linea)> LineaLibroDe;

    // Where its notices are kept too, when given.
    std::vector<std::string>* Avisos = nullptr;

    void Detener() { detenido_ = true; }
    bool Detenido() const { return detenido_; }
    // Nothing more can be written: the connection is lost, the disk full, or the database shut
    // down or read-only. Aviso() says where posting stopped.
    bool SinRemedio() const { return fin_ == Fin::SinRemedio; }
    // The run ended early, for that or because every later entry would fail the same way.
    bool Terminado() const { return fin_ != Fin::No; }
    const std::string& Aviso() const { return aviso_; }

  private:
    enum class Fin { No, SinRemedio, General };
    struct Pendiente {
        TAsientoPrevio* asiento;
        int32_t numero;                                         // drawn for it in the batch
        std::vector<std::pair<TLineaLibro, int32_t>> conLibro;  // book line, journal row id
    };
    class Lote;
    // What became of a failure: the entry alone, or the whole run.
    struct Fallo {
        Fin fin = Fin::No;
        bool delLibro = false;
        bool conexion = false;
        std::string texto;
    };
    static Fallo Clasificar(std::exception_ptr error);

    int32_t Numerar(int32_t modo);
    int32_t NumerarEnLote(Lote& lote, const TAsientoPrevio& asiento);
    // Whether the entry would hold the numbering longer than a batch, at this run's pace.
    bool Largo(const TAsientoPrevio& asiento) const;
    void ContabilizarAsiento(Lote& lote, TAsientoPrevio& asiento);
    void EscribirApuntes(Lote& lote, const TAsientoPrevio& asiento, int32_t numero,
                         std::vector<std::pair<TLineaLibro, int32_t>>& conLibro, int* escritas);
    void InsertarApunte(const TApunte& apunte, int32_t numero, int32_t idDiario);
    TLineaLibro LineaLibro(const TApunte& apunte) const;
    void CerrarLote(Lote& lote);
    void RehacerLote(Lote& lote);
    bool DeshacerLote(Lote& lote, TAsientoPrevio* actual);
    void PerderLote(Lote& lote, TAsientoPrevio* actual, const Fallo& fallo);
    void FallarAsiento(Lote& lote, TAsientoPrevio& asiento, const Fallo& fallo,
                       const std::string& prefijo);
    void AvisoSinRemedio(Lote& lote, const TAsientoPrevio& asiento, const Fallo& fallo);

    TDatos& datos_;
    TProgresoImportacion& progreso_;
    int32_t idTipoDiario_;
    const TAjustesNomina& ajustes_;
    std::chrono::milliseconds duracion_;
    TNumeracion numeracion_;
    bool numerosAparte_ = false;
    // Time the numbering was held by committed batches, and their lines.
    std::chrono::duration<double> retenido_{};
    long long lineasNumeradas_ = 0;
    static constexpr std::chrono::milliseconds kPausaMaxima{5};
    bool detenido_ = false;
    Fin fin_ = Fin::No;
    std::string aviso_;
};

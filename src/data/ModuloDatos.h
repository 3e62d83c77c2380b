#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/mqIBQuery.h"
#include "components/mqIBStoredProc.h"
#include "components/mqRxMemoryData.h"
#include "platform/Avisos.h"
#include "platform/data/DataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"

// Everything one call of the module needs to talk to the company database: the connection,
// its one transaction, the statements and queries, and the four in-memory entry sets.
class TLibroIrpf;

class TDatos {
  public:
    TDatos();
    ~TDatos();
    TDatos(const TDatos&) = delete;
    TDatos& operator=(const TDatos&) = delete;

    // Declared first so that they outlive every component that uses them.
    platform::db::Database DBDestino;
    platform::db::Transaction IBTDestino;
    // Posting's own: the components commit IBTDestino whenever a query opens, and an entry
    // must stay pending until its batch is committed whole.
    platform::db::Transaction IBTAsientos;

    platform::db::Sql SqlCabecera;
    platform::db::Sql SqlDiario;
    TmqIBStoredProc sObtenerNumeroAsiento;
    TmqIBQuery Consultas;
    platform::data::DataSource dsRxImportacionNominas;
    TmqRxMemoryData RxImportacionNominas;
    TmqIBQuery qEmpresaOrigen;
    TmqRxMemoryData RxImportacionApuntesSS;
    platform::data::DataSource dsRxImportacionApuntesSS;
    platform::data::DataSource dsRxPagoSSocial;
    TmqRxMemoryData RxPagoSSocial;
    TmqRxMemoryData RxPagoNomina;
    platform::data::DataSource dsRxPagoNomina;

    int32_t IdUsuario = 0;
    int32_t NumDecimales = 0;
    // Whether posting writes each entry's lines in one request (an EXECUTE BLOCK). Unset:
    // through a server, where every request is a round trip; not on the embedded engine.
    std::optional<bool> EnBloques;

    // Closes the datasets, commits what is pending and disconnects.
    void Cerrar();
    // Between commands: ends IBTDestino with a full commit. An active transaction, even one
    // that only reads, keeps the server from collecting old row versions for every user of
    // the company while a window sits open; the queries keep their rows, and the next
    // statement starts another.
    void Reposar();

    // The withholding book's writer.
    TLibroIrpf& LibroIrpf();

  private:
    std::unique_ptr<TLibroIrpf> libro_;
};

// The journal insert held by SqlDiario: 29 columns, parameters named as the columns.
extern const char* const kSqlDiario;

// Lays out the entry-line record: 46 fields for the "Nominas" set, 38 for the others.
void DefinirApunte(platform::data::DataSet& ds, bool completo);

// Rounds half away from zero in extended precision.
double Redondear(int32_t Decimales, double Valor);

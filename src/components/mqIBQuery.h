#pragma once

#include <memory>

#include "components/mqListaCampos.h"
#include "platform/db/Query.h"

// A query that commits its transaction's pending work (retaining) and prepares before every
// open, and unprepares after every close.
class TmqIBQuery : public platform::db::Query {
  public:
    using platform::db::Query::Query;

    TmqListaCampos* ListaCampos() const { return lista_.get(); }

  protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoAfterClose() override;

  private:
    bool primeraApertura_ = true;
    std::unique_ptr<TmqListaCampos> lista_;
};

// Descriptors for every field, built on a data set's first open.
std::unique_ptr<TmqListaCampos> CrearListaCampos(platform::data::DataSet& ds);

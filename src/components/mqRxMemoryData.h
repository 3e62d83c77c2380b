#pragma once

#include <memory>

#include "components/mqListaCampos.h"
#include "platform/data/DataSet.h"

// In-memory set whose new records start with zero amounts and 16-bit integers.
class TmqRxMemoryData : public platform::data::MemoryDataSet {
  public:
    TmqRxMemoryData() = default;

    // Kind of the change in progress: 0 none, 1 insert, 2 edit.
    int Operacion = 0;
    TmqListaCampos* ListaCampos() const { return lista_.get(); }

  protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforePost() override;
    void DoAfterInsert() override;
    void DoAfterEdit() override;
    void DoOnNewRecord() override;
    void DoBeforeDelete() override;

  private:
    bool primeraApertura_ = true;
    std::unique_ptr<TmqListaCampos> lista_;
};

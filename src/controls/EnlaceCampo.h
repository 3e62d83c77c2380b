#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/data/DataSet.h"

// Binds a control to one field of a data source: Leer runs whenever the field's value may have
// changed (set opened or closed, rows changed, record moved, this field written).
class TEnlaceCampo : public platform::data::DataLink {
  public:
    explicit TEnlaceCampo(std::function<void()> leer) : leer_(std::move(leer)) {}
    ~TEnlaceCampo() override {
        if (fuente_) fuente_->RemoveLink(this);
    }
    TEnlaceCampo(const TEnlaceCampo&) = delete;
    TEnlaceCampo& operator=(const TEnlaceCampo&) = delete;

    void SetDataSource(platform::data::DataSource* ds) {
        if (fuente_) fuente_->RemoveLink(this);
        fuente_ = ds;
        if (fuente_) fuente_->AddLink(this);
        leer_();
    }
    platform::data::DataSource* GetDataSource() const { return fuente_; }
    void SetDataField(const std::string& campo) {
        campo_ = campo;
        leer_();
    }
    const std::string& DataField() const { return campo_; }

    // The bound field, or nullptr while there is none or its set is closed.
    platform::data::Field* Campo() const {
        if (!fuente_ || campo_.empty()) return nullptr;
        platform::data::DataSet* ds = fuente_->GetDataSet();
        return ds && ds->Active() ? ds->FindField(campo_) : nullptr;
    }

    void ActiveChanged() override { leer_(); }
    void DataSetChanged() override { leer_(); }
    void DataSetScrolled() override { leer_(); }
    void RecordChanged(platform::data::Field* f) override {
        if (!f || f == Campo()) leer_();
    }

  private:
    std::function<void()> leer_;
    platform::data::DataSource* fuente_ = nullptr;
    std::string campo_;
};

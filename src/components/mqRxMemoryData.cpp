/*
 * Extends the event hooks of the in-memory set: they note in Operacion whether a record is being
 * inserted or edited, give new records their zeros and build the field descriptors on the first
 * open.
 */
#include "components/mqRxMemoryData.h"

#include "components/mqIBQuery.h"
#include "platform/Seams.h"

using platform::data::DataSetState;
using platform::data::FieldType;

void TmqRxMemoryData::DoBeforeOpen() {
    try {
        platform::data::MemoryDataSet::DoBeforeOpen();
    } catch (const platform::Exception& e) {
        platform::ui::ShowMessage(std::string("Error en DoBeforeOpen: ") + e.what());
    }
}

void TmqRxMemoryData::DoAfterOpen() {
    if (primeraApertura_) {
        lista_ = CrearListaCampos(*this);
        primeraApertura_ = false;
    }
    platform::data::MemoryDataSet::DoAfterOpen();
}

void TmqRxMemoryData::DoBeforePost() {
    // Worked out again from the state, so a post reports the right kind even if the public
    // Operacion was changed since the edit began.
    Operacion = 0;
    if (State() == DataSetState::Insert)
        Operacion = 1;
    else if (State() == DataSetState::Edit)
        Operacion = 2;
    platform::data::MemoryDataSet::DoBeforePost();
}

void TmqRxMemoryData::DoAfterInsert() {
    Operacion = 1;
    platform::data::MemoryDataSet::DoAfterInsert();
}

void TmqRxMemoryData::DoAfterEdit() {
    Operacion = 2;
    platform::data::MemoryDataSet::DoAfterEdit();
}

void TmqRxMemoryData::DoOnNewRecord() {
    // The base hook goes first, so the zeros replace whatever it put in Float and SmallInt fields.
    // Other types keep their values.
    platform::data::MemoryDataSet::DoOnNewRecord();
    for (auto& f : Fields()) {
        if (f->DataType() == FieldType::Float)
            f->SetAsFloat(0.0);
        else if (f->DataType() == FieldType::SmallInt)
            f->SetAsInteger(0);
    }
}

void TmqRxMemoryData::DoBeforeDelete() {
    if (IsEmpty()) return;
    // A pending insert or edit is dropped before the base hook runs.
    if (State() == DataSetState::Edit || State() == DataSetState::Insert) Cancel();
    platform::data::MemoryDataSet::DoBeforeDelete();
}

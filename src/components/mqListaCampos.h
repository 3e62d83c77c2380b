#pragma once

#include <memory>
#include <vector>

#include "components/mqCampo.h"

// Owns its descriptors; they go from the front when the list is destroyed.
class TmqListaCampos {
  public:
    TmqListaCampos() = default;
    ~TmqListaCampos() {
        while (!items_.empty()) items_.erase(items_.begin());
    }
    TmqListaCampos(const TmqListaCampos&) = delete;
    TmqListaCampos& operator=(const TmqListaCampos&) = delete;

    void Add(std::unique_ptr<TmqCampo> campo) { items_.push_back(std::move(campo)); }
    int Count() const { return static_cast<int>(items_.size()); }
    TmqCampo& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }

  private:
    std::vector<std::unique_ptr<TmqCampo>> items_;
};

#pragma once

#include "platform/data/DataSet.h"

// A field of a set by name, remembered per set and name while the set keeps its layout: the
// reading and the posting ask for the same few fields of every line.
platform::data::Field& Campo(platform::data::DataSet& ds, const char* nombre);

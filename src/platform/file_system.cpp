/*
 * Holds one file layer for the whole process; a use_file_layer saves it, replaces it, and restores
 * it when destroyed, so nested ones unwind in order.
 */
#include "platform/file_system.h"

namespace tabfunc::platform {

namespace {

file_layer& layer_in_use() {
  static file_layer layer;
  return layer;
}

}  // namespace

file_layer current_file_layer() { return layer_in_use(); }

use_file_layer::use_file_layer(file_layer layer) : before_(layer_in_use()) {
  layer_in_use() = layer;
}

use_file_layer::~use_file_layer() { layer_in_use() = before_; }

}  // namespace tabfunc::platform

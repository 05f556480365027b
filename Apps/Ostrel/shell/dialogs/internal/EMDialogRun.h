// The pump's side of each dialog kind.
#pragma once

#include "EMPendingDialog.h"

void EMRunDialog(EMPendingDialog* dialog);

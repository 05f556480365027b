// The platform's chooser behind the file dialogs.
#pragma once

#include "ZFileDialogs.h"

ZString ZSysRunFileDialog(const ZFileDialogRequest& request);
void ZSysCancelFileDialog();

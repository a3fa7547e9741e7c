#include "ui/toolkit/NumberEdit.h"

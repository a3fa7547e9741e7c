#include "ui/toolkit/NumberText.h"

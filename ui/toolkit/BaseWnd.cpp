#include "ui/toolkit/BaseWnd.h"

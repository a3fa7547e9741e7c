#include "ui/toolkit/TextLineWndGDIP.h"

#include "zarn/CurrentContext.h"

GraphicsContextZARN* currentGraphicsContext = nullptr;

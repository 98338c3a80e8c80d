/*
 * Both are constant-initialised, so other files' static constructors can already read them.
 */
#include "ui/InterfaceSettings.h"

int interfaceScale = 0;
int interfaceTheme = 0;

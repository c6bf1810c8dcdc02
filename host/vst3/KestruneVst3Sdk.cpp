// The SDK's interface identifiers, defined here once: every other file only declares them.
#define INIT_CLASS_IID
#include "KestruneVst3Sdk.h"

// The interface has no code of its own; this file carries its meta-object.
#include "presentation/UI/ifProgressBar.h"

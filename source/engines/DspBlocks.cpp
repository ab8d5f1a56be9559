// The shared blocks are inline in their headers; this unit keeps them compiled
// on their own so a header that stops building is caught here first.
#include "engines/AllpassElement.h"
#include "engines/DelayLine.h"
#include "engines/DspBlocks.h"
#include "engines/LinearSmoothedValue.h"

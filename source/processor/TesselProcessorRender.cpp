#include "TesselProcessor.h"

void TesselProcessor::buildPrintSwell() {}

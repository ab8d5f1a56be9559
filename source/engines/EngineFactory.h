#pragma once

#include "DelayMachine.h"
#include "ReverbSpace.h"

#include <memory>

// A new engine of a type number (DelayType / ReverbType), prepared at the
// default rate; nullptr for Off or a number that names no engine.
std::unique_ptr<DelayMachine> makeDelayEngine (int type);
std::unique_ptr<ReverbSpace> makeReverbEngine (int type);

/*
 * Turns a delay or reverb type number into a newly allocated engine that the caller owns through
 * its base interface. The two number ranges overlap, so the caller must pick the function that
 * fits the number: 1 gives a TapeEcho from one and a VelvetHall from the other.
 */
#include "EngineFactory.h"

#include "ColdRack.h"
#include "MagneticDrum.h"
#include "ModernSpace.h"
#include "PedalDigital.h"
#include "PlateVerb.h"
#include "ShimmerVerb.h"
#include "SpringVerb.h"
#include "TapeEcho.h"
#include "TapeWitness.h"
#include "VaultDelay.h"
#include "VelvetHall.h"

std::unique_ptr<DelayMachine> makeDelayEngine (int type)
{
    switch (type)
    {
        case DelayType::tapeEcho: return std::make_unique<TapeEcho>();
        case DelayType::pedalDigital: return std::make_unique<PedalDigital>();
        case DelayType::magneticDrum: return std::make_unique<MagneticDrum>();
        case DelayType::tapeWitness: return std::make_unique<TapeWitness>();
        case DelayType::coldRack: return std::make_unique<ColdRack>();
        case DelayType::vaultDelay: return std::make_unique<VaultDelay>();
        // DelayType::off (0) lands here too, so callers have to test the pointer before using it.
        default: return nullptr;
    }
}

std::unique_ptr<ReverbSpace> makeReverbEngine (int type)
{
    switch (type)
    {
        case ReverbType::velvetHall: return std::make_unique<VelvetHall>();
        case ReverbType::modernSpace: return std::make_unique<ModernSpace>();
        case ReverbType::shimmerVerb: return std::make_unique<ShimmerVerb>();
        case ReverbType::plateVerb: return std::make_unique<PlateVerb>();
        case ReverbType::springVerb: return std::make_unique<SpringVerb>();
        default: return nullptr;
    }
}

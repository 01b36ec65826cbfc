/*
 * Registers each meter-chain class tag with its create and class-info functions; the empty-tag
 * record with null functions ends the table.
 */
#include "UI/Meters/MeterCreators.h"

#include "UI/Meters/LevelMeterListener.h"
#include "UI/Meters/VizExchange.h"

namespace zel {

const CCreatorTableRecord meterCreators[] = {
    { "ui:level-meter-listener", CLevelMeterListener::create, CLevelMeterListener::initClassInfo },
    { "ui:viz-exchange", CVizExchange::create, CVizExchange::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel

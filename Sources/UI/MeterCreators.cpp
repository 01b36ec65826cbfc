/*
 * Maps two class tags to create and class-info functions; an empty-tag record with null functions
 * ends the table.
 */
#include "UI/MeterCreators.h"

#include "UI/LevelMeterListener.h"
#include "UI/VizExchange.h"

namespace zel {

const CCreatorTableRecord meterCreators[] = {
    { "ui:level-meter-listener", CLevelMeterListener::create, CLevelMeterListener::initClassInfo },
    { "ui:viz-exchange", CVizExchange::create, CVizExchange::initClassInfo },
    { "", nullptr, nullptr },
};

} // namespace zel

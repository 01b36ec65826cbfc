#pragma once

#include "Core/Object.h"
#include "UI/Binding/UIParamUpdateHandler.h"

namespace zel {

class CUIParam;

// A value range in display units, with a scale power and a logarithmic flag, for the object
// it belongs to (class tag "ui:min-max"). The range comes from the attributes "min" and
// "max", or from two proxies "ui-param-min" and "ui-param-max" (their current values), or
// from one proxy "ui-param-param-min-max" (its parameter's whole range), which wins. Every
// change of the range or the scale power is raised as "min-max-update"; "min-max-ready"
// follows the set-up. The two ends are neither ordered nor limited. Main thread only.
class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CMinMax(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CError* onUIParamValues(CUIParam* param, std::int32_t elementOffset,
                                          std::int32_t elementCount) override;

    [[nodiscard]] virtual CError* attrMin(CAttrValue& value);
    [[nodiscard]] virtual CError* attrMax(CAttrValue& value);
    [[nodiscard]] virtual CError* attrScalePower(CAttrValue& value);

    bool isLog() const noexcept { return log; }
    double getMin() const noexcept { return min; }
    double getMax() const noexcept { return max; }
    double getScalePower() const noexcept { return scalePower; }

private:
    void setActivity(CUIParam* param, bool active);
    [[nodiscard]] CError* updateRange();
    // Stores the value when it differs and raises "min-max-update".
    [[nodiscard]] CError* setField(double& field, double value);
    [[nodiscard]] CError* raiseUpdate();

    bool log = false;
    bool minActive = false;
    bool maxActive = false;
    bool rangeActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    CUIParam* minParam = nullptr;   // children, not owned
    CUIParam* maxParam = nullptr;
    CUIParam* rangeParam = nullptr;
};

} // namespace zel

#pragma once

namespace zel {

class CAudioParamLock;
struct CAudioParamChange;
struct CAudioParamChangeContext;

// What a parameter asks of a filter that reads it: to hear of every change, on the thread
// that made it, with the parameter's lock held. The filter class implements it; parameters
// keep their filters by this interface.
class CAudioParamFilterLink {
public:
    virtual void onSourceChanged(CAudioParamLock* lock, const CAudioParamChange& change,
                                 CAudioParamChangeContext* context) = 0;

protected:
    ~CAudioParamFilterLink() = default;
};

} // namespace zel

/*
 * Holds three process-wide texts in CProcessGlobal stores that two module globals create at
 * start-up and destroy at exit, one for the empty value label and one for the two list texts. The
 * exported references are bound to the stores at constant initialisation.
 */
#include "UI/Binding/UISharedTexts.h"

#include "Core/Globals.h"
#include "Core/ModuleInit.h"

namespace zel {

namespace {

CProcessGlobal<CString> emptyValueLabelStore;
CProcessGlobal<CString> textNotAvailableStore;
CProcessGlobal<CString> textActionIconStore;

void createEmptyValueLabel() { emptyValueLabelStore.create(); }
void destroyEmptyValueLabel() noexcept { emptyValueLabelStore.destroy(); }

void createListTexts()
{
    textNotAvailableStore.create("[N/A]");
    textActionIconStore.create("[IMG=is.button#HR:Action]");
}

void destroyListTexts() noexcept
{
    // The two list texts are destroyed in the reverse order of their creation.
    textActionIconStore.destroy();
    textNotAvailableStore.destroy();
}

} // namespace

ZEL_MODULE_GLOBAL(emptyValueLabelGlobal, 8, createEmptyValueLabel, destroyEmptyValueLabel);
ZEL_MODULE_GLOBAL(listTextsGlobal, 25, createListTexts, destroyListTexts);

constinit const CString& emptyValueLabel = emptyValueLabelStore.get();
constinit const CString& textNotAvailable = textNotAvailableStore.get();
constinit const CString& textActionIcon = textActionIconStore.get();

} // namespace zel

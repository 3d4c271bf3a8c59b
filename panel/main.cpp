// polarcurve: plots polar curves r(t) typed by the user.
#include "panel/ControlPanel.h"
#include "platform/api/Forms.h"

int main() {
    Application->Initialize();
    Application->SetIconName(POLARCURVE_APP_ID);
    Application->CreateForm(Control_Panel);
    Application->Run();
    return 0;
}

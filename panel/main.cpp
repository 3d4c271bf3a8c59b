// polarcurve: plots polar curves r(t) typed by the user.
#include "ControlPanel.h"
#include "Forms.h"

int main() {
    Application->Initialize();
    Application->SetIconName(POLARCURVE_APP_ID);
    Application->CreateForm(Control_Panel);
    Application->Run();
    return 0;
}

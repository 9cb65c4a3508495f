#pragma once
// How the program's lower layers reach its pages: the model's notifications go through the form
// controller, the widget factory reads the active menu table and the panel's own functions, the
// video adjust page opens the camera selection. The program connects them at start-up; tools and
// tests that show pages connect them the same way.

void ConnectModelToPages();
// Leaves the lower layers without pages again (before the pages go).
void DisconnectModelFromPages();

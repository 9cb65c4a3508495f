#pragma once
// How the program's lower layers reach its pages. Lower layers never include higher ones, so each
// call upwards goes through a hook (common/uHook.h) that the program wires here at start-up; tools
// and tests that show pages wire them the same way. A hook that is called unwired does nothing and
// says so once in the log category "tavrin.wiring".
//
// Every hook, and who wires it:
//
//   model    ModelHooks().SetCall                  the call list (widgets/uCallIndicator, CallListScope)
//            ModelHooks().BroadcastStateChange     here: the form controller tells the pages
//            ModelHooks().NotifyCameraSelection    here: the form controller tells the camera selection
//            FileHooks().AskName, ChooseSaveFile,  here: the on-screen keyboard, the file dialogs and the
//            ChooseLoadFile, Notify                notification of the file commands
//   device   PanelHooks().SkinChanged              here: the form controller reloads every page's skin
//   widgets  WidgetFactoryHooks().PanelFunction    here: the root object's own functions
//            WidgetFactoryHooks().MenuEntry        here: the active menu table
//            WidgetHooks().ShowOptionPopup         here: the option popup (shell/uPopupDlg); unwired, the
//                                                  widget falls back to a plain list
//            WidgetHooks().ShowColorCorrector      here: the colour corrector (shell/FColorCorrector), for all
//                                                  selected cameras when the widget edits all systems
//            WidgetHooks().SelectedSystem          tests only; the widget falls back to the registry
//   shell    VideoAdjustHooks().OpenCameraSelection here: the camera selection dialog
//            VideoAdjustHooks().OpenFunctionSelection  here: the function selection dialog
//            VideoAdjustHooks().LoadSelectionFile, here: the page's ".vaf" selection as a filter file
//            SaveSelectionFile                     (model/uNSSceneFile)
//            VideoAdjustHooks().ShowSceneFiles     here: the scene file page
//            VideoAdjustHooks().ShowOverview       here: the settings overview
//            FormController().OnReloadPageColors   here: the page colours of the skin
//
// The services of the platform (platform/Platform.h) are the other global seam: the program runs on
// the real ones, and a test swaps them with ScopedPlatform.

void ConnectModelToPages();
// Leaves the lower layers without pages again (before the pages go).
void DisconnectModelFromPages();

/*
 * Keeps the built-in menu as constant arrays and offers three ways into them: the rows in page
 * order, the page names by group index, and the one row that counts for an id. A row finds its
 * page name by using its Group as an index into GroupNames, so the two have to be changed
 * together. The order of the rows matters twice, for the order of the pages and for which of two
 * rows with the same id wins. The diagnose list refers to the same ids and adds the device type.
 * The arrays need no setup call; the index for lookups is built on first use.
 */
#include "model/uMenuTable.h"

#include <unordered_map>

namespace {

// Grouped by page in the order the pages are built, which is not the order of the group indices.
// An id defined twice appears twice; its later definition is the one that counts.
constexpr TMenuDefinition Definitions[] = {
    // 0 Gain
    {1026, 0, "Gain", "", true, 1, 2},
    {513, 0, "Gain", "Red", false, 1, 0},
    {514, 0, "Gain", "Green", false, 1, 1},
    {515, 0, "Gain", "Blue", false, 1, 2},
    {607, 0, "Variable Gain", "Level", false, 2, 2},
    {790, 0, "Studio Mode", "", true, 2, 2},
    // 1 HDR Gain
    {8390, 1, "HDR Gain", "", true, 1, 2},
    {8392, 1, "HDR Variable Gain", "Level", false, 2, 2},
    // 2 Black
    {810, 2, "Black Stretch", "", true, 1, 2},
    {612, 2, "Black Stretch", "Level", false, 1, 2},
    {820, 2, "Auto Black", "", true, 2, 2},
    {516, 2, "Black", "Red", false, 2, 0},
    {517, 2, "Black", "Green", false, 2, 1},
    {518, 2, "Black", "Blue", false, 2, 2},
    {540, 2, "Master Black", "", false, 3, 5},
    {2066, 2, "Black Contrast", "", true, 3, 2},
    {8352, 2, "Full Black Calibration", "", true, 4, 2},
    // 3 4K Detail
    {8368, 3, "4K Detail", "", true, 1, 2},
    {8369, 3, "4K Detail", "Level", false, 1, 2},
    {8375, 3, "4K Soft Detail", "", true, 2, 2},
    {8374, 3, "4K Soft Detail", "Level", false, 2, 2},
    {8373, 3, "4K Coarse/Fine", "Level", false, 3, 2},
    {8370, 3, "4K Noise Slicer", "Level", false, 4, 2},
    {8371, 3, "4K Level Depend", "Level", false, 5, 2},
    {8372, 3, "4K Vertical", "Level", false, 6, 2},
    // 4 HDR Detail
    {8384, 4, "HDR Detail", "", true, 1, 2},
    {8393, 4, "HDR Detail Src", "", true, 2, 2},
    {8394, 4, "HDR Detail", "Level", false, 1, 2},
    {8395, 4, "HDR Coarse/Fine", "Level", false, 1, 2},
    {8396, 4, "HDR Level Depend", "Level", false, 2, 2},
    // 5 HD Detail
    {8377, 5, "HD Detail", "", true, 1, 2},
    {8378, 5, "HD Detail", "Level", false, 1, 2},
    {8382, 5, "HD Coarse/Fine", "Level", false, 2, 2},
    {8379, 5, "HD Noise Slicer", "Level", false, 3, 2},
    {8380, 5, "HD Level Depend", "Level", false, 4, 2},
    {8381, 5, "HD Vertical", "Level", false, 5, 2},
    // 6 Detail
    {1056, 6, "Detail", "", true, 1, 2},
    {546, 6, "Detail", "Level", false, 1, 2},
    {772, 6, "Soft Detail", "", true, 2, 2},
    {523, 6, "Soft Detail", "Level", false, 2, 2},
    {1226, 6, "Detail Source", "", true, 3, 2},
    {644, 6, "Coarse/Fine", "Level", false, 3, 2},
    {1079, 6, "Diag. Detail", "", true, 4, 2},
    {573, 6, "Diag. Detail", "Level", false, 4, 2},
    {1228, 6, "Knee Detail", "", true, 5, 2},
    {645, 6, "Noise Slicer", "Level", false, 5, 2},
    {8322, 6, "Follow Gain", "", true, 6, 2},
    {646, 6, "Level Depend", "Level", false, 6, 2},
    {8323, 6, "Follow Zoom", "", true, 7, 2},
    {649, 6, "Vertical", "Level", false, 7, 2},
    {8326, 6, "Texture", "", true, 8, 2},
    {8327, 6, "Texture", "Level", false, 8, 2},
    // 7 SD Detail
    {799, 7, "SD Detail", "", true, 1, 2},
    {587, 7, "SD Detail", "Level", false, 1, 2},
    {800, 7, "SD Soft Detail", "", true, 2, 2},
    {588, 7, "SD Soft Detail", "Level", false, 2, 2},
    {1074, 7, "SD Detail Source", "", true, 3, 2},
    {589, 7, "SD Coarse/Fine", "Level", false, 3, 2},
    {591, 7, "SD Noise Slicer", "Level", false, 4, 2},
    {592, 7, "SD Level Depend", "Level", false, 5, 2},
    {590, 7, "SD Vertical", "Level", false, 6, 2},
    // 8 Detail EQ
    {572, 8, "Detail White", "Pos", false, 1, 0},
    {568, 8, "Detail White", "Level", false, 1, 2},
    {571, 8, "Detail Mid", "Pos", false, 2, 0},
    {567, 8, "Detail Mid", "Level", false, 2, 2},
    {570, 8, "Detail Low/Mid", "Pos", false, 3, 0},
    {566, 8, "Detail Low/Mid", "Level", false, 3, 2},
    {569, 8, "Detail Black", "Pos", false, 4, 0},
    {565, 8, "Detail Black", "Level", false, 4, 2},
    {8302, 8, "Detail Equalizer", "", true, 5, 2},
    {8303, 8, "Detail Equalizer", "Shadows", false, 5, 0},
    {8304, 8, "Detail Equalizer", "Midtones", false, 5, 1},
    {8305, 8, "Detail Equalizer", "Highlights", false, 5, 2},
    // 9 Knee
    {1027, 9, "Knee Select", "", true, 1, 2},
    {652, 9, "Slope", "Red", false, 1, 0},
    {653, 9, "Slope", "Blue", false, 1, 2},
    {1037, 9, "Knee Source", "", true, 2, 2},
    {655, 9, "Point", "Red", false, 2, 0},
    {656, 9, "Point", "Blue", false, 2, 2},
    {1080, 9, "Knee Source", "", true, 3, 2},
    {8306, 9, "Knee", "Point", false, 3, 0},
    {8307, 9, "Knee", "Fade Level", false, 3, 1},
    {8308, 9, "Knee", "Limit Out", false, 3, 2},
    {8309, 9, "Knee", "Max In", false, 3, 3},
    {8314, 9, "Knee Mode", "", true, 4, 2},
    {541, 9, "Knee", "Slope M", false, 4, 0},
    {654, 9, "Knee", "Point M", false, 4, 2},
    {8310, 9, "Knee Saturation", "", true, 5, 2},
    {8311, 9, "Knee Saturation", "", false, 5, 2},
    {783, 9, "Knee Desat", "", true, 6, 2},
    {544, 9, "Knee Desat", "Level", false, 6, 2},
    {828, 9, "White Limiter", "", true, 7, 2},
    {658, 9, "White Limiter", "Red", false, 7, 0},
    {659, 9, "White Limiter", "Green", false, 7, 1},
    {660, 9, "White Limiter", "Blue", false, 7, 2},
    {657, 9, "White Limiter", "Master", false, 8, 2},
    // 10 Skin
    {1025, 10, "Skin Detail", "", true, 1, 2},
    {524, 10, "Skin Detail", "Level", false, 1, 2},
    {762, 10, "Skin Detail", "Level 1", false, 1, 0},
    {763, 10, "Skin Detail", "Level 2", false, 1, 1},
    {8319, 10, "Skin Detail", "Level 3", false, 1, 2},
    {775, 10, "Skin View", "", true, 2, 2},
    {525, 10, "Skin 1 Window", "Red", false, 2, 0},
    {526, 10, "Skin 1 Window", "Blue", false, 2, 2},
    {527, 10, "Skin 1 Color", "Red", false, 3, 0},
    {528, 10, "Skin 1 Color", "Blue", false, 3, 2},
    {529, 10, "Skin 2 Window", "Red", false, 4, 0},
    {530, 10, "Skin 2 Window", "Blue", false, 4, 2},
    {531, 10, "Skin 2 Color", "Red", false, 5, 0},
    {532, 10, "Skin 2 Color", "Blue", false, 5, 2},
    {8315, 10, "Skin 3 Window", "Red", false, 6, 0},
    {8316, 10, "Skin 3 Window", "Blue", false, 6, 2},
    {8317, 10, "Skin 3 Color", "Red", false, 7, 0},
    {8318, 10, "Skin 3 Color", "Blue", false, 7, 2},
    {776, 10, "Auto Skin", "", true, 8, 2},
    {8325, 10, "Follow Zoom", "", true, 9, 2},
    // 11 Flare
    {969, 11, "Flare", "", true, 1, 2},
    {519, 11, "Flare", "Red", false, 1, 0},
    {520, 11, "Flare", "Green", false, 1, 1},
    {521, 11, "Flare", "Blue", false, 1, 2},
    {1038, 11, "Flare Select", "", true, 2, 2},
    // 26 Exposure
    {662, 26, "Exposure Control", "Hertz", false, 1, 2},
    {1051, 26, "Exposure Select", "", true, 1, 2},
    {8214, 26, "Lighting(HS)", "", true, 2, 2},
    {8216, 26, "Var. Exp. Time", "", false, 2, 2},
    {980, 26, "Auto Lighting", "", true, 3, 2},
    {8320, 26, "Lighting", "", true, 4, 2},
    {1224, 26, "Lighting", "Correction", false, 4, 2},
    // 17 Color
    {1050, 17, "Color Temp", "", true, 1, 2},
    {608, 17, "Var. Color Temp", "Level", false, 1, 2},
    {809, 17, "Auto White", "", true, 2, 2},
    {8296, 17, "Tint", "", false, 2, 2},
    {8297, 17, "Color Filter", "", false, 3, 2},
    {8312, 17, "Color Protect", "", true, 3, 2},
    {8313, 17, "Color Prot Lvl", "", false, 4, 2},
    {8704, 17, "Color Gamut", "", true, 4, 2},
    // 18 HDR Color
    {8389, 18, "HDR Color Gamut", "", true, 1, 2},
    // 19 Color Corrector
    {986, 19, "Color Corrector", "", true, 1, 2},
    {2326, 19, "Color Corrector", "", false, 1, 2},
    {8330, 19, "Color Corr View", "", true, 2, 2},
    // 29 Test Signal
    {795, 29, "Bars", "", true, 1, 2},
    {821, 29, "SawTooth", "", true, 2, 2},
    // 20 Monitoring
    {1033, 20, "Monitoring", "", true, 1, 2},
    // 21 Filters
    {1030, 21, "N/D Filter", "", true, 1, 2},
    {1225, 21, "Effect Filter", "", true, 2, 2},
    // 22 Gradient Filter
    {838, 22, "Gradient Filter", "", true, 1, 2},
    {593, 22, "Centre", "Centre", false, 1, 2},
    {1084, 22, "Preset", "", true, 2, 2},
    {1085, 22, "Zone", "", true, 3, 2},
    {839, 22, "View", "", true, 4, 2},
    {594, 22, "Color Depth", "Red", false, 4, 0},
    {595, 22, "Color Depth", "Green", false, 4, 1},
    {596, 22, "Color Depth", "Blue", false, 4, 2},
    {839, 22, "View", "", true, 5, 2},
    {1086, 22, "Width", "", true, 6, 2},
    // 23 SoftFocus Filter
    {840, 23, "SoftFocus Filter", "", true, 1, 2},
    {597, 23, "Radius", "Radius", false, 1, 2},
    {1087, 23, "Preset ", "", true, 2, 2},
    {599, 23, "Transition", "Level", false, 2, 2},
    {841, 23, "View ", "", true, 3, 2},
    {600, 23, "Fade/Level", "DC Fade", false, 3, 0},
    {598, 23, "Fade/Level", "DC Level", false, 3, 2},
    {842, 23, "Reverse", "", true, 4, 2},
    {601, 23, "X/Y Position", "X Pos", false, 4, 0},
    {602, 23, "X/Y Position", "Y Pos", false, 4, 2},
    {603, 23, "Aspect Ratio", "Asp.Ratio", false, 4, 2},
    // 24 MonoTone Filter
    {844, 24, "MonoTone Filter", "", true, 1, 2},
    {604, 24, "Color", "Red", false, 1, 0},
    {605, 24, "Color", "Blue", false, 1, 2},
    {1090, 24, "Preset  ", "", true, 2, 2},
    {606, 24, "Depth ", "Depth", false, 2, 2},
    // 27 Video Setup
    {1047, 27, "VideoMode", "", true, 1, 2},
    {1131, 27, "Letterbox", "", false, 1, 2},
    {778, 27, "Aspect Ratio", "", true, 2, 2},
    {2061, 27, "Remote ARatio", "", false, 2, 2},
    {849, 27, "Reverse Scan", "", true, 3, 2},
    {1104, 27, "Reverse Scan Mode", "", false, 3, 2},
    {1035, 27, "Horizontal Scan", "", true, 4, 2},
    {779, 27, "Scan Reverse", "", true, 5, 2},
    {804, 27, "TV System", "", true, 6, 2},
    {8321, 27, "Sensitivity", "", true, 7, 2},
    {8391, 27, "XDR", "", true, 8, 2},
    // 16 Encoding
    {769, 16, "Notch", "", true, 1, 2},
    {522, 16, "Notch", "Level", false, 1, 2},
    {615, 16, "Saturation", "Level", false, 2, 2},
    {812, 16, "Chroma", "", true, 2, 2},
    // 30 Auto Iris
    {784, 30, "Auto Iris", "", true, 1, 2},
    {805, 30, "Extended Iris", "", true, 2, 2},
    {1058, 30, "Range Extender", "", true, 3, 2},
    {542, 30, "Iris", "Level", false, 1, 2},
    {547, 30, "Iris P/A", "Level", false, 2, 2},
    // 12 Gamma
    {1028, 12, "Gamma", "", true, 1, 2},
    {583, 12, "Gamma", "Red", false, 1, 0},
    {586, 12, "Gamma", "Green", false, 1, 1},
    {585, 12, "Gamma", "Blue", false, 1, 2},
    {584, 12, "Gamma", "Master", false, 1, 3},
    {1036, 12, "Gamma Curve", "", true, 2, 2},
    {832, 12, "Gamma LPF", "", true, 3, 2},
    {8298, 12, "Contrast", "", true, 4, 2},
    {8299, 12, "Contrast", "Shadows", false, 4, 0},
    {8300, 12, "Contrast", "Midtones", false, 4, 1},
    {8301, 12, "Contrast", "Highlights", false, 4, 2},
    // 13 HDR Gamma
    {8387, 13, "HDR Standard", "", true, 1, 2},
    {8388, 13, "HDR OutputRange", "", true, 2, 2},
    {8385, 13, "HDR Gamma High", "", true, 4, 2},
    {8386, 13, "HDR Gamma Low", "", true, 3, 2},
    // 14 Matrix
    {1041, 14, "Matrix Selection", "", true, 1, 2},
    {782, 14, "Matrix Sequence", "", true, 2, 2},
    {535, 14, "Matrix G>R B>R", "G>R", false, 1, 0},
    {537, 14, "Matrix G>R B>R", "B>R", false, 1, 2},
    {533, 14, "Matrix R>G B>G", "R>G", false, 2, 0},
    {538, 14, "Matrix R>G B>G", "B>G", false, 2, 2},
    {534, 14, "Matrix R>B G>B", "R>B", false, 3, 0},
    {536, 14, "Matrix R>B G>B", "G>B", false, 3, 2},
    // 34 Shading
    {970, 34, "White Shading", "", true, 1, 2},
    {619, 34, "Horizontal Saw", "Red", false, 1, 0},
    {620, 34, "Horizontal Saw", "Green", false, 1, 1},
    {621, 34, "Horizontal Saw", "Blue", false, 1, 2},
    {983, 34, "Dynamic Shading", "", true, 2, 2},
    {622, 34, "Horizontal Par", "Red", false, 2, 0},
    {623, 34, "Horizontal Par", "Green", false, 2, 1},
    {624, 34, "Horizontal Par", "Blue", false, 2, 2},
    {625, 34, "Vertical Saw", "Red", false, 3, 0},
    {626, 34, "Vertical Saw", "Green", false, 3, 1},
    {627, 34, "Vertical Saw", "Blue", false, 3, 2},
    {628, 34, "Vertical Par", "Red", false, 4, 0},
    {629, 34, "Vertical Par", "Green", false, 4, 1},
    {630, 34, "Vertical Par", "Blue", false, 4, 2},
    // 15 Lens
    {1058, 15, "Range Extender", "", true, 1, 2},
    {731, 15, "Range Extender", "Red", false, 1, 0},
    {732, 15, "Range Extender", "Green", false, 1, 1},
    {733, 15, "Range Extender", "Blue", false, 1, 2},
    {8324, 15, "Aperture Follow Iris", "", true, 2, 2},
    // 35 Fan Control
    {850, 35, "Fan Control", "", true, 1, 2},
    {739, 35, "Camera temp.", "level", false, 1, 2},
    // 25 High Speed
    {1045, 25, "Diskrec I/F", "", true, 1, 2},
    {1046, 25, "Flicker reduction", "", true, 2, 2},
    {1236, 25, "Combine", "", true, 3, 2},
    // 28 Audio
    {2051, 28, "Audio Gain Mode", "", true, 1, 2},
    {1129, 28, "Audio Level 1", "", true, 2, 2},
    {1130, 28, "Audio Level 2", "", true, 3, 2},
    // 31 Intercom
    {824, 31, "Intercom", "", true, 1, 2},
    {8217, 31, "Cam Intercom", "", true, 2, 2},
    // 32 Timing
    {1057, 32, "Subcarrier Coarse", "", true, 1, 2},
    {614, 32, "Subcarrier Fine", "Level", false, 1, 2},
    {613, 32, "HPhase", "Level", false, 2, 2},
    {802, 32, "V-Shift", "", true, 2, 2},
    {564, 32, "V-Shift", "Level", false, 3, 2},
    // 36 Image Processing
    {843, 36, "Freeze", "", true, 1, 2},
    {1245, 36, "Noise Reducer", "", true, 2, 2},
    {8344, 36, "LED Wall Filter", "", true, 3, 2},
    // 38 Vek
    {2354, 38, "Screen saver", "", true, 1, 2},
    {2390, 38, "Scr.saver file", "", true, 2, 2},
    {2314, 38, "Scr.saver time", "min", false, 1, 2},
    {2306, 38, "IPAddr.", ".", false, 2, 0},
    {2307, 38, "IPAddr.", ".", false, 2, 1},
    {2308, 38, "IPAddr.", ".", false, 2, 2},
    {2309, 38, "IPAddr.", ".", false, 2, 3},
    {2310, 38, "IPMask", ".", false, 3, 0},
    {2311, 38, "IPMask", ".", false, 3, 1},
    {2312, 38, "IPMask", ".", false, 3, 2},
    {2313, 38, "IPMask", ".", false, 3, 3},
    {2319, 38, "Gateway", ".", false, 4, 0},
    {2320, 38, "Gateway", ".", false, 4, 1},
    {2321, 38, "Gateway", ".", false, 4, 2},
    {2322, 38, "Gateway", ".", false, 4, 3},
    {2353, 38, "Auto IP", "", true, 3, 2},
    {2386, 38, "Execute IP", "", true, 4, 2},
    {2389, 38, "Serial nr.", "", true, 5, 2},
    {2385, 38, "Software Version", "", true, 6, 2},
    {2387, 38, "OS Version", "", true, 7, 2},
    {2388, 38, "Update SW", "", true, 8, 2},
    {2391, 38, "Temperature", "", true, 8, 2},
    {2355, 38, "Calib. Touchscr.", "", false, 5, 2},
    {2323, 38, "Display", "Brightness", false, 6, 0},
    {2324, 38, "Display", "Contrast", false, 6, 1},
    {2325, 38, "Display", "Gamma", false, 6, 2},
    {2356, 38, "Skin", "", false, 7, 2},
    // 39 OCP
    {8452, 39, "Text Indicators", "Brightness", false, 1, 2},
    {8449, 39, "Black Potmeters", "", true, 1, 2},
    {8453, 39, "Button Illum.", "Low Level", false, 2, 0},
    {8454, 39, "Button Illum.", "High Level", false, 2, 2},
    {8458, 39, "Tally Brightness", "Level", true, 2, 2},
    {8455, 39, "Cam/F.Stop Display", "Brightness", false, 3, 2},
    {8459, 39, "Preview Button", "", true, 3, 2},
    {8450, 39, "LCD", "Backlight", false, 4, 0},
    {8451, 39, "LCD", "Contrast", false, 4, 2},
    {8457, 39, "Buzzer", "", true, 4, 2},
    {8456, 39, "OCP User Level", "", true, 5, 2},
    {8448, 39, "Iris Mode", "", true, 6, 2},
    {8469, 39, "Info Display", "", true, 7, 2},
    // 40 Camera
    {827, 40, "Camera Power", "", true, 1, 2},
    {787, 40, "Camera Disable", "", false, 1, 2},
    {1081, 40, "Painting Range", "", true, 2, 2},
    {833, 40, "Classic Mode", "", false, 2, 2},
    {984, 40, "Tally Lock", "", true, 3, 2},
    {1034, 40, "Max User Level", "", false, 3, 2},
    {785, 40, "Call", "", true, 4, 2},
    // 41 Ulmar
    {822, 41, "Lens Remote", "", true, 1, 2},
    {633, 41, "Lens", "Zoom", false, 1, 0},
    {634, 41, "Lens", "Focus", false, 1, 2},
    {780, 41, "Lamp", "", true, 2, 2},
    {545, 41, "Lamp Dim", "Level", false, 2, 2},
    {968, 41, "Heater", "", true, 3, 2},
    {789, 41, "VF Standby", "", true, 4, 2},
    // 42 Yrk
    {8362, 42, "Cam ConnectType", "", true, 1, 2},
    // 43 Packages
    {8274, 43, "Camera Package", "", true, 1, 2},
    {8275, 43, "Camera Version", "", false, 1, 2},
    {8276, 43, "Adapter Package", "", true, 2, 2},
    {8277, 43, "Adapter Version", "", false, 2, 2},
    {8272, 43, "BS Package", "", true, 3, 2},
    {8273, 43, "BS Version", "", false, 3, 2},
    {8284, 43, "Converter Package", "", true, 4, 2},
    {8285, 43, "Converter Version", "", false, 4, 2},
    {8462, 43, "OCP Package", "", true, 5, 2},
    {8460, 43, "OCP Version", "", false, 5, 2},
    // 44 Software
    {2563, 44, "BS Software", "", true, 1, 2},
    {2564, 44, "BS Status", "", false, 1, 2},
    {2561, 44, "Camera Software", "", true, 2, 2},
    {2562, 44, "Camera Status", "", false, 2, 2},
    // 45 Config
    {1055, 45, "Camera type", "", true, 1, 2},
    {1032, 45, "Lens", "", false, 1, 2},
    {8328, 45, "Camera 12NC", "", true, 2, 2},
    {8280, 45, "Transmission", "", false, 2, 2},
    {8329, 45, "Camera ID", "", true, 3, 2},
    {1071, 45, "BS type", "", true, 4, 2},
    {8463, 45, "OCP type", "", true, 5, 2},
    {8278, 45, "Adapter type", "", true, 6, 2},
    {8279, 45, "Viewfinder type", "", true, 7, 2},
    {8283, 45, "Converter type", "", true, 8, 2},
    // 47 Diagnose
    {830, 47, "Ref Available", "", true, 1, 2},
    {826, 47, "Gen. Lock", "", false, 1, 2},
    {2433, 47, "Camera Comm.", "", false, 2, 2},
    {2434, 47, "BS Comm.", "", false, 3, 2},
    {2435, 47, "OCP Comm.", "", false, 4, 2},
    {1060, 47, "Cable", "", false, 5, 2},
    {8281, 47, "Converter Temp", "", false, 6, 2},
    // 48 Fiber Transm.
    {8236, 48, "Fiber A Cable", "", false, 1, 2},
    {8242, 48, "Fiber A Signal", "", false, 2, 2},
    {8239, 48, "Fiber B Cable", "", false, 3, 2},
    {8246, 48, "Fiber B Signal", "", false, 4, 2},
    {8204, 48, "Fiber A Cable", "", true, 1, 2},
    {8244, 48, "Fiber A Signal", "", true, 2, 2},
    {8206, 48, "Fiber B Cable", "", true, 3, 2},
    {8248, 48, "Fiber B Signal", "", true, 4, 2},
    // 49 Triax Transm.
    {8260, 49, "Cable Length", "", false, 1, 2},
    {8264, 49, "C->BS TrSignal", "", false, 2, 2},
    {8267, 49, "BS->C TrSignal", "", false, 3, 2},
    {8257, 49, "Cable Status", "", true, 1, 2},
    {8261, 49, "C->BS TrSignal", "", true, 2, 2},
    {8266, 49, "BS->C TrSignal", "", true, 3, 2},
    {8294, 49, "Transm. Select", "", true, 4, 2},
    {8295, 49, "Transm. Profile", "", false, 4, 2},
    // 50 Scene files
    {4097, 50, "Store", "", true, 1, 2},
    {4098, 50, "Recall", "", true, 2, 2},
    {770, 50, "Standard Type", "", true, 3, 2},
    // 51 Quorsel
    {2315, 51, "Quorsel IP", ".", false, 1, 0},
    {2316, 51, "Quorsel IP", ".", false, 1, 1},
    {2317, 51, "Quorsel IP", ".", false, 1, 2},
    {2318, 51, "Quorsel IP", ".", false, 1, 3},
    {2392, 51, "Quorsel IP", "", true, 1, 2},
};

} // namespace

// The position in this list is the group index, so a name may be reworded but not moved. A name
// inserted before "Exposure" would take over the rows with Group 26, and "Exposure" would head the
// rows of Group 27. A new name therefore goes at the end, together with a larger GroupCount. If
// only the count grows, the array still compiles, but its last entry is a null pointer and not "".
// Groups 33, 37, 46 and 52 have no row in Definitions: a page list made from the rows lacks them,
// while one made from this array has to skip 46 itself.
const std::array<const char*, GroupCount> GroupNames = {
    "Gain", // 0
    "HDR Gain", // 1
    "Black", // 2
    "4K Detail", // 3
    "HDR Detail", // 4
    "HD Detail", // 5
    "Detail", // 6
    "SD Detail", // 7
    "Detail EQ", // 8
    "Knee", // 9
    "Skin", // 10
    "Flare", // 11
    "Gamma", // 12
    "HDR Gamma", // 13
    "Matrix", // 14
    "Lens", // 15
    "Encoding", // 16
    "Color", // 17
    "HDR Color", // 18
    "Color Corrector", // 19
    "Monitoring", // 20
    "Filters", // 21
    "Gradient Filter", // 22
    "SoftFocus Filter", // 23
    "MonoTone Filter", // 24
    "High Speed", // 25
    "Exposure", // 26
    "Video Setup", // 27
    "Audio", // 28
    "Test Signal", // 29
    "Auto Iris", // 30
    "Intercom", // 31
    "Timing", // 32
    "User", // 33
    "Shading", // 34
    "Fan Control", // 35
    "Image Processing", // 36
    "Unknown", // 37
    "Vek", // 38
    "OCP", // 39
    "Camera", // 40
    "Ulmar", // 41
    "Yrk", // 42
    "Packages", // 43
    "Software", // 44
    "Config", // 45
    "", // 46 reserved, never a page
    "Diagnose", // 47
    "Fiber Transm.", // 48
    "Triax Transm.", // 49
    "Scene files", // 50
    "Quorsel", // 51
    "Files", // 52
};

// Ties the id of a diagnose value to the type of device it belongs to, which the menu row does not
// tell: 2433, 2434 and 2435 share page 47 but go to types 2, 1 and 4. The page does not decide
// membership either, since 739 comes from page 35 and 8294 is the one switch of page 49 in the
// list. Each id here has a row in Definitions, so FindMenuDefinition supplies its caption and
// page; a new entry needs such a row too. The size 16 is repeated in the header, and the two must
// agree for the code to compile.
const std::array<TDiagnoseFunction, 16> DiagnoseFunctions = {{
    {1060, 1},
    {830, 1},
    {826, 1},
    {2433, 2},
    {2434, 1},
    {2435, 4},
    {739, 2},
    {8281, 1},
    {8236, 1},
    {8242, 1},
    {8239, 1},
    {8246, 1},
    {8260, 1},
    {8264, 1},
    {8267, 1},
    {8294, 1},
}};

// The span looks straight into Definitions: nothing is copied, the caller owns nothing, and a
// pointer to a row may be kept for the whole run. Its length comes from the array, so a new row
// needs no count changed. The rows of one page stand together, but the group numbers jump, with 11
// followed by 26 and then 17, so a search may not rely on sorted groups. A position needs Switch
// as well as Row and Column: on page 0 both 1026 and 515 give row 1, column 2, one on the left
// panel and one on the right.
std::span<const TMenuDefinition> MenuDefinitions() { return Definitions; }

// Answers from a hash index that the first call builds; later calls only do the lookup. The result
// points into the array that MenuDefinitions hands out, so it may be stored, and a row from the
// span is the one that counts for its id exactly when its address equals this result. An id
// without a row gives null, which callers have to expect, because an id taken from a device
// message can be any 16-bit number. At most one row per id can be reached this way, so code that
// has to show a function on several pages must walk the span instead.
const TMenuDefinition* FindMenuDefinition(std::uint16_t id)
{
    // Filled in definition order, so a later definition of an id replaces the earlier one.
    static const std::unordered_map<std::uint16_t, const TMenuDefinition*> byId = [] {
        // The map holds pointers to the rows and not copies, so results keep their address and
        // stay valid however the map grows or moves. It is filled as an ordinary local because
        // byId is const and takes no entries once it exists. From then on it is only read, so
        // lookups from several threads at once need no lock. It ends up with fewer entries than
        // the array has rows, since rows with the same id share one entry. Its own order is
        // unspecified, so anything that depends on the page order has to go through the array and
        // not through this map.
        std::unordered_map<std::uint16_t, const TMenuDefinition*> index;
        // The loop variable has to be a reference: taken by value, &definition would be the
        // address of a copy that is gone after the pass. insert_or_assign overwrites the pointer
        // already stored for an id, where insert or emplace would keep the first one. The entry of
        // 839 first points to the row with Row 4 and then to the one with Row 5. The entry of 1058
        // starts on page 30, row 3, and ends on page 15, row 1, because the Lens block stands
        // after the Auto Iris block. Swapping those blocks would change the answer without any row
        // being edited.
        for (const TMenuDefinition& definition : Definitions)
            index.insert_or_assign(definition.Id, &definition);
        // The finished map is moved or built straight into byId, so its entries are not copied.
        // The language runs this initializer once and makes other threads that call meanwhile
        // wait, so no caller sees a half-filled index. If memory runs out during the filling, the
        // exception reaches the caller, byId stays uninitialized, and the next call starts again
        // from the first row. Nothing in the lambda may call FindMenuDefinition, since entering
        // the same initialization again from one thread is undefined behavior. Definitions is
        // compile-time data, so the index can be built even from the constructor of a static
        // object elsewhere.
        return index;
    }();
    // The lookup uses find because operator[] would add an entry with a null pointer for an
    // unknown id, and it does not compile on a const map anyway. The id is 16 bits wide, so a
    // larger number is cut down by the call before it gets here: 66049 is 65536 + 513 and finds
    // the row of 513, "Gain" with "Red". A caller that holds wider numbers has to check the range
    // first. The page plays no part in the search: asking for 1058 while working on page 30 still
    // gives the row of page 15.
    const auto found = byId.find(id);
    // The end iterator refers to no entry, so it has to be ruled out before second is read. Null
    // has one meaning here, that no row has this id, because the stored pointers are all addresses
    // of array elements: 1 gives null, 8298 gives the row "Contrast" on page 12. That row has an
    // empty SubCaption and is still a hit, so callers must test the pointer and not the text. The
    // pointer must not be deleted, as it leads into a static array, and its const type keeps
    // shared rows from being changed through it.
    return found == byId.end() ? nullptr : found->second;
}

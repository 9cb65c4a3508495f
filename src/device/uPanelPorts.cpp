/*
 * Keeps one port table for the whole program, built on first use.
 */
#include "device/uPanelPorts.h"

TPanelPorts& PanelPorts()
{
    static TPanelPorts ports;
    return ports;
}

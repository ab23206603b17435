#pragma once
// The received-invoice windows joined up for the program: the list's actions open the invoice
// window, delete through it, copy, list, print, e-mail and remit; the invoice window's pickers and
// payment entry.
namespace treasury {

void InstalaVentanasFacturasRecibidas();

} // namespace treasury

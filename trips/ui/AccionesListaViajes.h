#pragma once
// What the trip list hands to the copy, transport-order printing, listing and invoicing work
// built apart from it. The program sets these once; an action whose function is unset stays
// disabled in the list.
#include <QList>
#include <functional>

class QWidget;

namespace trips {

// One selected trip of the list, in selection order.
struct TIdViajeLista {
    int Empresa = 0;
    int Ano = 0;
    int Numero = 0;
    int Cliente = 0;
    int Transportista = 0;   // 0: none
    int Conductor = 0;       // 0: none
    bool Valenciaport = false; // the trip has a port document number
};

// Print destinations, as the report printer names them.
enum class TDestinoImpresionViajes { Vista, Impresora, Email, PDF };

struct TAccionesListaViajes {
    // "Copiar": the selected trips.
    std::function<void(QWidget* ventana, const QList<TIdViajeLista>& viajes)> Copiar;
    // "Imprimir", "Email" and the print menu: the selected trips with the report models' codes
    // (0 or less: the picker of the trip report kinds), whether the Valencia documents go too,
    // and the destination.
    std::function<void(QWidget* ventana, const QList<TIdViajeLista>& viajes, const QList<int>& modelos,
                       bool valenciaport, TDestinoImpresionViajes destino)>
        Imprimir;
    // The "Valenciaport" submenu: one port document (0 instructions, 1 delivery order, 2
    // admission order) of the current trip, in the preview.
    std::function<void(QWidget* ventana, const TIdViajeLista& viaje, int documento)> ImprimirValenciaport;
    // "Listados": the trip listings window.
    std::function<void(QWidget* ventana)> Listados;
    // "Facturar": the selected trips, one invoice per trip with lines not invoiced.
    std::function<void(QWidget* ventana, const QList<TIdViajeLista>& viajes)> Facturar;
    // "Grupaje": the selected trips' free legs into a new groupage.
    std::function<void(QWidget* ventana, const QList<TIdViajeLista>& viajes)> Grupaje;
};

// The program's hooks of the trip list.
TAccionesListaViajes& AccionesListaViajes();

} // namespace trips

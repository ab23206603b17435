#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"
#include "trips/ui/Rutas.h"
#include "trips/ui/ViajesPrincipal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QDateTimeEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/Documentos.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

using namespace interno;

QList<std::pair<QString, QString>> ColumnasLineasViaje(const TAjustesEmpresa& e, const QString& tituloTipoIva)
{
    QList<std::pair<QString, QString>> c{{"CONCEPTO", "Concepto"}, {"KILOMETROS", "Cantidad"}, {"TIPOUNIDADES", "Unidades"},
                                         {"IMPORTE", "Precio"}, {"TOTALIMPORTE", "Importe"}, {"TIPOIVA", tituloTipoIva},
                                         {"TOTALTRANSPORTISTA", "Importe trans."}};
    if (e.EmpresaViajeLineaCargaDescarga) {
        // Loading and unloading per line: the loading company's columns named as such, no load type.
        c << std::pair<QString, QString>{"NOMBREEMPCARGADESCARGA", "Empresa carga"} << std::pair<QString, QString>{"CIFEMPCARGADESCARGA", "NIF carga"}
          << std::pair<QString, QString>{"DELEGACIONEMPCARGADESCARGA", "Delegación carga"}
          << std::pair<QString, QString>{"DIRECCIONEMPCARGADESCARGA", "Dirección carga"}
          << std::pair<QString, QString>{"CODPOSTALEMPCARGADESCARGA", "Cód. postal carga"}
          << std::pair<QString, QString>{"POLIGONOEMPCARGADESCARGA", "Polígono carga"}
          << std::pair<QString, QString>{"LOCALIDADEMPCARGADESCARGA", "Localidad carga"}
          << std::pair<QString, QString>{"PROVINCIAEMPCARGADESCARGA", "Provincia carga"}
          << std::pair<QString, QString>{"PAISEMPCARGADESCARGA", "País carga"}
          << std::pair<QString, QString>{"TELEFONOEMPRESADECARGA", "Teléfono carga"}
          << std::pair<QString, QString>{"HORARIOEMPCARGADESCARGA", "Horario carga"} << std::pair<QString, QString>{"FECHAESTIMADA", "Fecha carga"}
          << std::pair<QString, QString>{"ORDENDELCLIENTE", "Ref. carga"};
        c << std::pair<QString, QString>{"NOMBREEMPDESCARGA", "Empresa descarga"} << std::pair<QString, QString>{"NIFDESCARGA", "NIF descarga"}
          << std::pair<QString, QString>{"DELEGACIONDESCARGA", "Delegación descarga"}
          << std::pair<QString, QString>{"DIRECCIONDESCARGA", "Dirección descarga"}
          << std::pair<QString, QString>{"CODPOSTALDESCARGA", "Cód. postal descarga"}
          << std::pair<QString, QString>{"POLIGONODESCARGA", "Polígono descarga"}
          << std::pair<QString, QString>{"LOCALIDADDESCARGA", "Localidad descarga"}
          << std::pair<QString, QString>{"PROVINCIADESCARGA", "Provincia descarga"}
          << std::pair<QString, QString>{"PAISDESCARGA", "País descarga"} << std::pair<QString, QString>{"TELEFONODESCARGA", "Teléfono descarga"}
          << std::pair<QString, QString>{"HORARIODESCARGA", "Horario descarga"}
          << std::pair<QString, QString>{"FECHAESTIMADADESCARGA", "Fecha descarga"}
          << std::pair<QString, QString>{"REFERENCIADESCARGA", "Ref. descarga"};
    } else {
        c << std::pair<QString, QString>{"TIPOCARGA", "Tipo"} << std::pair<QString, QString>{"NOMBREEMPCARGADESCARGA", "Empresa"}
          << std::pair<QString, QString>{"LOCALIDADEMPCARGADESCARGA", "Localidad"} << std::pair<QString, QString>{"FECHAESTIMADA", "Fecha"}
          << std::pair<QString, QString>{"ORDENDELCLIENTE", "Ref. cliente"};
    }
    if (e.EmpresaViajeLineaRemitente)
        c << std::pair<QString, QString>{"REMITENTE", "Remitente"} << std::pair<QString, QString>{"CONSIGNATARIO", "Consignatario"};
    return c;
}

} // namespace trips

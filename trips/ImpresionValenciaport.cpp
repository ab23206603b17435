/*
 * Turns a parsed port message into a one-row dataset. Each published property adds its field
 * definition and its value in the same pass, so fields and values keep the same order.
 */
#include "trips/ImpresionValenciaport.h"

#include "db/Query.h"
#include "db/RecordSet.h"
#include "portmessages/ValenciaportMensaje.h"

int TipoInformeValenciaport(TVpDocumentoImpreso documento) { return int(documento) + 1; }

void LlenaDatosMensajeValenciaport(db::RecordSet& destino, const TValenciaportMensaje& mensaje)
{
    destino.clearFields();
    QVariantList fila;
    for (const PropiedadMensaje& p : mensaje.Propiedades().lista) {
        db::FieldDef def;
        def.name = QString::fromLatin1(p.nombre);
        def.readOnly = true;
        const ValorPropiedad v = p.leer(mensaje);
        // The declared kind picks which alternative of the variant is read; std::get throws if the
        // property's reader returned another one, so the two must agree. A new kind needs a case
        // here: without one its field would be added but no value, and the later values would
        // shift.
        switch (p.tipo) {
        case TipoPropiedad::Texto:
            def.type = db::FieldType::String;
            fila << std::get<QString>(v);
            break;
        case TipoPropiedad::FechaHora: {
            def.type = db::FieldType::Timestamp;
            const QDateTime& d = std::get<QDateTime>(v);
            // An invalid date becomes a null value.
            fila << (d.isValid() ? QVariant(d.toLocalTime()) : QVariant());
            break;
        }
        case TipoPropiedad::Entero:
            def.type = db::FieldType::Integer;
            fila << QVariant(qint64(std::get<int>(v)));
            break;
        case TipoPropiedad::Booleano:
            def.type = db::FieldType::Boolean;
            fila << QVariant(std::get<bool>(v));
            break;
        case TipoPropiedad::Importe:
            def.type = db::FieldType::Currency;
            def.scale = 4;
            fila << QVariant::fromValue(std::get<Currency>(v));
            break;
        }
        destino.addField(def);
    }
    destino.openEmpty();
    destino.appendRows({fila}, db::RecordSet::RowStatus::Unchanged);
    destino.first();
}

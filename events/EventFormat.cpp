/*
 * Chooses the line writer for a format; anything but json gets text.
 */
#include "events/EventFormat.h"

#include "events/JsonEventFormat.h"
#include "events/TextEventFormat.h"

std::unique_ptr<EventFormat> EventFormat::make(LineFormat format) {
    if (format == LineFormat::json) return std::make_unique<JsonEventFormat>();
    return std::make_unique<TextEventFormat>();
}

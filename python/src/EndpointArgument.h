#ifndef MAROVIN_PYTHON_ENDPOINTARGUMENT_H
#define MAROVIN_PYTHON_ENDPOINTARGUMENT_H

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "tuio/TuioEndpoint.h"

// The endpoint= argument of Client and Sender, read as the tools read theirs;
// text that is no endpoint is a ValueError that says why.
inline TUIO::TuioEndpoint endpointArgument(const std::string& text) {
    try {
        return TUIO::TuioEndpoint::parse(text);
    } catch (const std::invalid_argument& error) {
        throw pybind11::value_error(error.what());
    }
}

#endif

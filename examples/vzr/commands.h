/*
 * Declares vzr's two commands, which consume their own copy of the arguments.
 */
#pragma once

#include "vzr/arguments.h"
#include "vzr/report.h"

exit_code decode_command(arguments args);
exit_code encode_command(arguments args);

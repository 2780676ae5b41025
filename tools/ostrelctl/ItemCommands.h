/*
 * Declares the command entry points; each takes the command's context and returns the exit status
 * the command ends with.
 */
#pragma once

#include "CtlContext.h"

int RunStatus(CtlContext& context);
int RunList(CtlContext& context);
int RunAdd(CtlContext& context);
int RunRemove(CtlContext& context);
int RunSetState(CtlContext& context, ItemState state);
int RunAll(CtlContext& context, bool resume);
int RunPasswd(CtlContext& context);
int RunExit(CtlContext& context);
int RunInit(CtlContext& context);

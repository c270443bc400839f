#pragma once

// Shared by the resource script and the code that loads the resources.
#define IDI_TILMO_APP 101

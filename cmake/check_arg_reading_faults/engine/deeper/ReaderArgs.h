// Fault: a header of a module, spelt without the folder.
  #  include "ArgGet.h"

// Pelno's version, in one place: the About box shows it ("Pelno Version
// 1.0alfa"), the version resource carries it (Explorer's Properties >
// Details) and the release archive is named for it.
#ifndef PELNO_VERSION_H
#define PELNO_VERSION_H

#define PELNO_VERSION "1.0alfa"

// The same version in the version resource's numeric form, major.minor.
// patch.build; PELNO_VERSION begins with its major.minor.
#define PELNO_VERSION_MAJOR 1
#define PELNO_VERSION_MINOR 0
#define PELNO_VERSION_PATCH 0
#define PELNO_VERSION_BUILD 0

#endif

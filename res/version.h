// Pelno's version, in one place: the About box shows it ("Pelno Version
// 1.0alfa") and the release archive is named for it.
#ifndef PELNO_VERSION_H
#define PELNO_VERSION_H

#define PELNO_VERSION "1.0alfa"

#endif

// Mutexes. Like the platform's own, they are re-entrant for the thread that holds them.
#pragma once

struct tova_mutex;

tova_mutex *tova_mutex_create(void);
void tova_mutex_destroy(tova_mutex *mutex);
// Waits without limit. 1 when acquired.
int tova_mutex_lock(tova_mutex *mutex);
void tova_mutex_unlock(tova_mutex *mutex);

/*
 * Recursive locks on the heap, built on pthreads; lock, unlock and destroy all accept the null
 * that a failed create returns.
 */
#include "platform/tova_mutex.h"
#include "platform/tova_log.h"

#include <pthread.h>
#include <stdlib.h>

struct tova_mutex {
    pthread_mutex_t lock;
};

tova_mutex *tova_mutex_create(void)
{
    tova_mutex *mutex = (tova_mutex *)malloc(sizeof *mutex);
    if (!mutex) {
        tova_error("Can't create mutex -- out of memory");
        return NULL;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The owning thread can lock again without deadlocking, but must unlock once for each lock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int failed = pthread_mutex_init(&mutex->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (failed) {
        free(mutex);
        tova_error("Can't create mutex");
        return NULL;
    }
    return mutex;
}

void tova_mutex_destroy(tova_mutex *mutex)
{
    if (!mutex)
        return;
    pthread_mutex_destroy(&mutex->lock);
    free(mutex);
}

int tova_mutex_lock(tova_mutex *mutex)
{
    // Gives 1 once the lock is held, 0 for a null mutex or a pthread error.
    return mutex && pthread_mutex_lock(&mutex->lock) == 0;
}

void tova_mutex_unlock(tova_mutex *mutex)
{
    if (mutex)
        pthread_mutex_unlock(&mutex->lock);
}
